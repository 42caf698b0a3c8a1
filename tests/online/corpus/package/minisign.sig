untrusted comment: signature from minisign secret key
RUQFKDZUIFVUd5ppxiKgHgjyZB+b7mN4geV+wLcgFuZDqN3vBlpr0OKxUpYrXI49gP25+uOfVSdmjf0YN8BPIZkVJ/7eQKBz7ww=
trusted comment: app=saltrun build=33
ImfNA9+fhPl/aG9HtuABwdvMMDM1WBVuBMWDSRDmn3RPDBa3TF1QEUaOOBgoqg++Cz+eOMG8TjjzRkvWSeH7Dw==
